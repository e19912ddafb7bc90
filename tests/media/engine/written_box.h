#pragma once

#include <gtest/gtest.h>

#include "platform/media/boxes/out_box.h"
#include "box_bytes.h"

namespace tavrelin::media::test {

// The bytes of a built box, checking on the way that it writes exactly the
// size it computed beforehand (the layout relies on that).
inline Bytes written(const OutBox& box) {
    Bytes out = box.bytes();
    EXPECT_EQ(out.size(), box.size()) << "written size differs from computed size";
    return out;
}

}  // namespace tavrelin::media::test
