#pragma once

#include "platform/media/boxes/out_box.h"
#include "platform/media/source/movie.h"

namespace tavrelin::media {

// A box of the source movie as the output carries it: its bytes as they are,
// unless a container inside it (the box itself included) ends with
// QuickTime's terminator (box_list.h: boxesWithoutTerminator); such
// containers are rebuilt from their children, their own fields (the
// version/flags of a full box) kept, and every other byte as it was.
OutBox carriedBox(const Movie& movie, const Box& box);

}  // namespace tavrelin::media
