// The control: the model builds on the platform, so this compiles.
#include <platform/text.h>

#include "model/ui.h"
