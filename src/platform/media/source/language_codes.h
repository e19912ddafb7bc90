#pragma once

#include <cstdint>

namespace tavrelin::media {

// The `mdhd` language field as MP4 wants it: ISO 639-2 packed into three
// 5-bit letters. QuickTime values below 0x400 are Macintosh language codes and
// are translated; 0x7FFF (unspecified) and unknown Macintosh codes become
// "und"; values already packed are kept.
std::uint16_t isoPackedLanguage(std::uint16_t quickTimeLanguage);

// "eng" → packed value.
std::uint16_t packLanguage(const char* code);

}  // namespace tavrelin::media
