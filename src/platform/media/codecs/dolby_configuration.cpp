#include "platform/media/codecs/dolby_configuration.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavrelin::media {
namespace {

// Reads bits most significant first from a span; a read past its end gives
// 0 and marks the reader failed, so a cut header is found by one look at
// the end.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bits(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value = value << 1 | bit();
        return value;
    }
    bool flag() { return bit() != 0; }
    void skip(std::uint64_t count) {
        if (count > bytes_.size() * 8 - std::min<std::uint64_t>(position_, bytes_.size() * 8)) {
            failed_ = true;
            position_ = bytes_.size() * 8;
            return;
        }
        position_ += count;
    }
    bool failed() const { return failed_; }

private:
    std::uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const std::uint32_t value = bytes_[position_ / 8] >> (7 - position_ % 8) & 1;
        ++position_;
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

constexpr std::uint16_t SyncWord = 0x0B77;
constexpr std::array<std::uint32_t, 3> SampleRates{48000, 44100, 32000};
// AC-3 bit rates in kbit/s, one for each pair of frame size codes.
constexpr std::array<std::uint32_t, 19> Ac3BitRates{32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr std::array<std::uint32_t, 4> BlocksPerFrame{1, 2, 3, 6};
// The syncword, the fields up to the bitstream id and the first of the rest.
constexpr std::uint32_t MinimumFrameBytes = 8;
// Bitstream ids: AC-3 up to 8 (decoders refuse higher ones), E-AC-3 from 11 to 16.
constexpr std::uint32_t LastAc3Id = 8;
constexpr std::uint32_t FirstEac3Id = 11;
constexpr std::uint32_t LastEac3Id = 16;

enum class StreamType { Independent = 0, Dependent = 1, Converted = 2 };

// What the configuration boxes need of one syncframe.
struct Syncframe {
    bool enhanced = false;  // E-AC-3 syntax
    StreamType type = StreamType::Independent;
    std::uint32_t substream = 0;
    std::uint32_t bytes = 0;
    std::uint32_t fscod = 0;
    std::uint32_t bsid = 0;
    std::uint32_t bsmod = 0;
    std::uint32_t acmod = 0;
    std::uint32_t lfeon = 0;
    std::uint32_t frmsizecod = 0;  // AC-3
    std::uint32_t bitRate = 0;     // bit/s
    std::optional<std::uint32_t> chanmap;  // a dependent frame's custom channel map
};

// Why a frame gives no configuration: a clause after "the first frame".
using Refusal = std::string;

std::optional<Refusal> readAc3(BitReader& r, Syncframe& f) {
    r.skip(16);  // crc1
    f.fscod = r.bits(2);
    f.frmsizecod = r.bits(6);
    f.bsid = r.bits(5);
    f.bsmod = r.bits(3);
    f.acmod = r.bits(3);
    if ((f.acmod & 1) && f.acmod != 1) r.skip(2);  // cmixlev
    if (f.acmod & 4) r.skip(2);                    // surmixlev
    if (f.acmod == 2) r.skip(2);                   // dsurmod
    f.lfeon = r.bits(1);
    if (r.failed()) return "is cut short";
    if (f.fscod == 3) return "has a reserved sample rate code";
    if (f.frmsizecod >= 2 * Ac3BitRates.size()) return "has a reserved frame size code";
    const std::uint32_t kbps = Ac3BitRates[f.frmsizecod / 2];
    f.bitRate = kbps * 1000;
    // 16-bit words a frame: 1536 samples at the bit rate; at 44.1 kHz the odd
    // codes add the word that rounding leaves out.
    std::uint32_t words = 0;
    switch (f.fscod) {
        case 0: words = 2 * kbps; break;
        case 1: words = 2 * kbps * 48000 / 44100 + (f.frmsizecod & 1); break;
        default: words = 3 * kbps; break;
    }
    f.bytes = 2 * words;
    return std::nullopt;
}

std::optional<Refusal> readEac3(BitReader& r, Syncframe& f) {
    f.enhanced = true;
    const std::uint32_t strmtyp = r.bits(2);
    f.substream = r.bits(3);
    f.bytes = 2 * (r.bits(11) + 1);
    f.fscod = r.bits(2);
    std::uint32_t rate = 0, blocks = 6, numblkscod = 3;
    if (f.fscod == 3) {
        const std::uint32_t fscod2 = r.bits(2);
        if (fscod2 == 3 && !r.failed()) return "has a reserved sample rate code";
        rate = SampleRates[fscod2 % 3] / 2;
    } else {
        numblkscod = r.bits(2);
        blocks = BlocksPerFrame[numblkscod];
        rate = SampleRates[f.fscod];
    }
    f.acmod = r.bits(3);
    f.lfeon = r.bits(1);
    f.bsid = r.bits(5);
    if (r.failed()) return "is cut short";
    if (strmtyp == 3) return "has a reserved stream type";
    if (f.bytes < MinimumFrameBytes) return "declares a frame shorter than its header";
    f.type = StreamType(strmtyp);
    f.bitRate = std::uint32_t(8ull * f.bytes * rate / (blocks * 256));

    // The rest of the bitstream information, up to bsmod.
    for (unsigned program = 0; program < (f.acmod == 0 ? 2u : 1u); ++program) {
        r.skip(5);                  // dialnorm
        if (r.flag()) r.skip(8);    // compr
    }
    if (f.type == StreamType::Dependent && r.flag()) f.chanmap = r.bits(16);
    if (r.flag()) {  // mixmdate
        if (f.acmod > 2) r.skip(2);                    // dmixmod
        if ((f.acmod & 1) && f.acmod > 2) r.skip(6);   // ltrtcmixlev, lorocmixlev
        if (f.acmod & 4) r.skip(6);                    // ltrtsurmixlev, lorosurmixlev
        if (f.lfeon && r.flag()) r.skip(5);            // lfemixlevcod
        if (f.type == StreamType::Independent) {
            for (unsigned program = 0; program < (f.acmod == 0 ? 2u : 1u); ++program)
                if (r.flag()) r.skip(6);  // pgmscl
            if (r.flag()) r.skip(6);      // extpgmscl
            switch (r.bits(2)) {          // mixdef
                case 1: r.skip(5); break;
                case 2: r.skip(12); break;
                case 3: r.skip(8 * (std::uint64_t(r.bits(5)) + 2)); break;
                default: break;
            }
            if (f.acmod < 2)
                for (unsigned program = 0; program < (f.acmod == 0 ? 2u : 1u); ++program)
                    if (r.flag()) r.skip(14);  // panmean, paninfo
            if (r.flag()) {                    // frmmixcfginfoe
                if (numblkscod == 0) {
                    r.skip(5);
                } else {
                    for (std::uint32_t block = 0; block < blocks; ++block)
                        if (r.flag()) r.skip(5);  // blkmixcfginfo
                }
            }
        }
    }
    if (r.flag()) f.bsmod = r.bits(3);  // infomdate
    if (r.failed()) return "is cut short";
    return std::nullopt;
}

// The syncframe at the start of `bytes`, which must hold it whole.
std::optional<Refusal> readSyncframe(std::span<const std::uint8_t> bytes, Syncframe& f) {
    BitReader r(bytes);
    if (r.bits(16) != SyncWord) return r.failed() ? "is cut short" : "has no syncword";
    // The bitstream id sits at the same place in both syntaxes.
    if (bytes.size() < 6) return "is cut short";
    const std::uint32_t bsid = bytes[5] >> 3;
    std::optional<Refusal> refusal;
    if (bsid <= LastAc3Id) refusal = readAc3(r, f);
    else if (bsid >= FirstEac3Id && bsid <= LastEac3Id) refusal = readEac3(r, f);
    else return "has bitstream id " + std::to_string(bsid) + ", which no decoder of either format reads";
    if (refusal) return refusal;
    if (f.bytes > bytes.size()) return "is cut short";
    return std::nullopt;
}

std::vector<std::uint8_t> dac3Fields(const Syncframe& f) {
    const std::uint32_t v = f.fscod << 22 | f.bsid << 17 | f.bsmod << 14 | f.acmod << 11 | f.lfeon << 10 |
                            (f.frmsizecod >> 1) << 5;  // bit_rate_code, then 5 reserved bits
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Appends `count` bits of `value` to a bit string.
class BitWriter {
public:
    void put(unsigned count, std::uint32_t value) {
        for (unsigned i = count; i-- > 0;) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (value >> i & 1) bytes_.back() |= std::uint8_t(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t used_ = 0;
};

struct IndependentSubstream {
    Syncframe frame;
    std::uint32_t dependents = 0;
    std::uint32_t channelLocations = 0;
};

// The highest bit rate of the frames that begin an access unit (independent
// substream 0) among the whole frames at the start of `bytes`, in kbit/s.
std::uint32_t highestDataRate(std::span<const std::uint8_t> bytes) {
    std::uint32_t highest = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        Syncframe f;
        if (readSyncframe(bytes.subspan(at), f)) break;
        if (f.type != StreamType::Dependent && f.substream == 0) highest = std::max(highest, f.bitRate / 1000);
        at += f.bytes;
    }
    return highest;
}

// The dec3 of the first access unit of an E-AC-3 sample: its independent
// substreams (0, 1, … in order) with the dependent frames after each. The
// unit ends at the next frame of substream 0, at the end of the sample, or
// at bytes that are not a whole frame (the rest of a sample read in part).
std::vector<std::uint8_t> dec3Fields(const Syncframe& first, std::span<const std::uint8_t> sample,
                                     std::uint32_t dataRate) {
    std::vector<IndependentSubstream> substreams{{first}};
    for (std::size_t at = first.bytes; at < sample.size();) {
        Syncframe f;
        if (readSyncframe(sample.subspan(at), f)) break;
        if (f.type != StreamType::Dependent) {
            if (f.substream != substreams.size() || substreams.size() == 8) break;
            substreams.push_back({f});
        } else {
            auto& parent = substreams.back();
            ++parent.dependents;
            // FFmpeg's MP4 muxer derives the locations this way; readers
            // take the channel count from it, so the same bytes are written.
            parent.channelLocations |= f.chanmap ? (*f.chanmap >> 5) & 0x1F : f.acmod;
        }
        at += f.bytes;
    }
    BitWriter w;
    w.put(13, dataRate);
    w.put(3, std::uint32_t(substreams.size() - 1));
    for (const auto& s : substreams) {
        w.put(2, s.frame.fscod);
        w.put(5, s.frame.bsid);
        w.put(1, 0);  // reserved
        w.put(1, 0);  // asvc
        w.put(3, s.frame.bsmod);
        w.put(3, s.frame.acmod);
        w.put(1, s.frame.lfeon);
        w.put(3, 0);  // reserved
        w.put(4, s.dependents);
        if (s.dependents > 0) w.put(9, s.channelLocations);
        else w.put(1, 0);  // reserved
    }
    return w.bytes();
}

}  // namespace

Result<OutBox> buildDolbyConfiguration(FourCC entryType, std::span<const std::uint8_t> leading,
                                       std::uint64_t firstSampleSize) {
    const bool enhanced = entryType == FourCC("ec-3");
    const std::string format = "The audio format '" + entryType.printable() + "'";
    auto refused = [&](const std::string& clause) {
        return incompatible(format + " has no configuration box, and the first frame of its track " + clause +
                                ", so it cannot be stored in MP4 without re-encoding.",
                            tavrelin::Refusal::IncompatibleAudio);
    };
    const auto firstSample = leading.first(std::size_t(std::min<std::uint64_t>(firstSampleSize, leading.size())));
    Syncframe first;
    if (auto refusal = readSyncframe(firstSample, first)) return refused(*refusal);
    if (!enhanced) {
        if (first.enhanced) return refused("is E-AC-3, not AC-3");
        return OutBox::built(FourCC("dac3"), dac3Fields(first));
    }
    // An E-AC-3 stream may begin with an AC-3 frame (its core substream).
    if (first.type == StreamType::Dependent || first.substream != 0)
        return refused("is not the first independent substream");
    return OutBox::built(FourCC("dec3"), dec3Fields(first, firstSample, highestDataRate(leading)));
}

}  // namespace tavrelin::media
