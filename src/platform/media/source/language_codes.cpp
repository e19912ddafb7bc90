/*
 * Converts the QuickTime language field of a media header into MP4's packed ISO 639-2 form. Values
 * below 0x400 are looked up as Macintosh language codes in two tables, and the three-letter result
 * is packed into 5-bit letters.
 */
#include "platform/media/source/language_codes.h"

#include <array>

namespace tavrelin::media {
namespace {

// Macintosh language codes 0…94 and 128…138 (Inside Macintosh: Text, the
// Script Manager's language codes) as ISO 639-2 codes; "" where none exists.
constexpr std::array<const char*, 95> MacLanguagesLow{
    "eng", "fra", "ger", "ita", "dut", "swe", "spa", "dan", "por", "nor",  // 0
    "heb", "jpn", "ara", "fin", "gre", "ice", "mlt", "tur", "hrv", "chi",  // 10
    "urd", "hin", "tha", "kor", "lit", "pol", "hun", "est", "lav", "sme",  // 20
    "fao", "per", "rus", "chi", "dut", "gle", "alb", "rum", "cze", "slo",  // 30
    "slv", "yid", "srp", "mac", "bul", "ukr", "bel", "uzb", "kaz", "aze",  // 40
    "aze", "arm", "geo", "mol", "kir", "tgk", "tuk", "mon", "mon", "pus",  // 50
    "kur", "kas", "snd", "tib", "nep", "san", "mar", "ben", "asm", "guj",  // 60
    "pan", "ori", "mal", "kan", "tam", "tel", "sin", "bur", "khm", "lao",  // 70
    "vie", "ind", "tgl", "may", "may", "amh", "tir", "orm", "som", "swa",  // 80
    "kin", "run", "nya", "mlg", "epo",                                     // 90
};
// Macintosh codes 128…138, indexed by value minus 128; codes 95…127 have no entry.
constexpr std::array<const char*, 11> MacLanguagesHigh{
    "wel", "baq", "cat", "lat", "que", "grn", "aym", "tat", "uig", "dzo", "jav",  // 128
};

}  // namespace

// Needs three lowercase letters. Each letter minus 0x60 keeps 5 bits, so 'a' is 1; "eng" gives
// 5<<10 | 14<<5 | 7 = 0x15C7.
std::uint16_t packLanguage(const char* code) {
    return std::uint16_t(((code[0] - 0x60) & 0x1F) << 10 | ((code[1] - 0x60) & 0x1F) << 5 | ((code[2] - 0x60) & 0x1F));
}

std::uint16_t isoPackedLanguage(std::uint16_t value) {
    // A packed code whose first letter is at least 'a' is at least 1<<10 = 0x400, so such values
    // pass through unchanged; 0x7FFF is excluded so it becomes "und".
    if (value >= 0x400 && value != 0x7FFF) return value;
    const char* code = nullptr;
    if (value < MacLanguagesLow.size())
        code = MacLanguagesLow[value];
    else if (value >= 128 && value < 128 + MacLanguagesHigh.size())
        code = MacLanguagesHigh[value - 128];
    // Values outside both tables, such as 100 or 200, leave code null and become "und".
    return packLanguage(code ? code : "und");
}

}  // namespace tavrelin::media
