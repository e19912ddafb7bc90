#pragma once

#include "platform/media/media_services.h"

namespace tavrelin {

// tavrelin-cli as a whole, from its command line to its exit status, with
// its exports made by `media`.
int runConsole(int argc, char** argv, MediaServices& media);

}  // namespace tavrelin
