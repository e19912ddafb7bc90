// A front end's view of the engine: its public API compiles.
#include "platform/media/media_services.h"
