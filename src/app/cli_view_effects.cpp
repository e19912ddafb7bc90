#include "app/cli_view_effects.h"
