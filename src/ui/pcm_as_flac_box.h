#pragma once

#include <memory>

class QCheckBox;

namespace tavrelin {

class AppDelegate;

// The window's check box "PCM audio as FLAC (lossless)". It starts as the
// user last left it (off the first time) and hands every change to the
// controller and to the settings at once; the controller's refusals name it
// as the way out. It comes back enabled: the window disables it while a
// batch runs.
QCheckBox* makePcmAsFlacBox(std::shared_ptr<AppDelegate> delegate);

}  // namespace tavrelin
