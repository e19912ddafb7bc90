#pragma once

#include "platform/media/media_services.h"

namespace tavrelin {

// Test hook: the media services to use. When the environment variable
// TAVRELIN_TEST_NAMED_TEMPORARY is set to 1, every export writes through a
// hidden named temporary, the path taken where the file system has no
// O_TMPFILE, so tests can check that path on any file system. It changes only
// how the temporary is made, never what is written or where.
MediaServices& consoleMediaServices();

}  // namespace tavrelin
