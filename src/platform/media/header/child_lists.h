#pragma once

#include <span>
#include <vector>

#include "platform/media/source/movie.h"
#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// QuickTime may end a list of child boxes with a 32-bit zero (every Apple
// H.264 sample description does; user data may). It is not a box: readers
// that walk boxes strictly take it for one that runs to the end of the file
// and lose the rest of the movie. These helpers carry lists without it and
// leave every other byte as it was.

// The boxes of `list`, each byte for byte, without a terminator: trailing
// bytes that are all zero and fewer than a box header, or a size-0 header
// followed by nothing but zeros. Fails when the list is not a run of boxes.
Result<std::vector<OutBox>> boxesWithoutTerminator(std::span<const std::uint8_t> list);

// A box of the source movie as the output carries it: its bytes as they are,
// unless a container inside it (the box itself included) ends with a
// terminator; such containers are rebuilt from their children, their own
// fields (the version/flags of a full box) kept.
OutBox carriedBox(const Movie& movie, const Box& box);

}  // namespace tavrelin::media
