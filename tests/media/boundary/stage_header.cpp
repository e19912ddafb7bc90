// A front end's view of the engine: a stage's header is not found.
#include "platform/media/layout/mp4_layout.h"
