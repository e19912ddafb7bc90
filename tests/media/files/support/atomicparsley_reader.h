#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavrelin::mediatests {

// What `AtomicParsley FILE -T` sees of a file's box tree. AtomicParsley walks
// boxes strictly: a box it misreads (QuickTime's zero terminator) swallows the
// rest of the file, so the tracks and the media data it still reaches show
// whether the tree is sound.
struct AtomicParsleyTree {
    bool read = false;               // it ran and printed a tree
    std::string why;                 // when not read: what went wrong
    std::size_t tracks = 0;          // `trak` boxes it reached
    bool mediaData = false;          // it reached an `mdat`
    std::uint64_t mediaDataBytes = 0;  // its "Media data: N bytes"
    std::string text;                // the whole tree, for messages
};

// AtomicParsley reads `meta` only in the ISO layout (a full box), while MP4
// files keep QuickTime's `moov/meta` (handler mdta) and `trak/meta` without
// version and flags. So it is given a copy of `file` in a temporary folder
// whose QuickTime-layout `meta` boxes have four zero bytes of version/flags
// added, the sizes of their parents grown to match: a check of the tree
// only (chunk offsets of the copy point 4 bytes short).
AtomicParsleyTree atomicParsleyTree(const std::filesystem::path& file);

}  // namespace tavrelin::mediatests
