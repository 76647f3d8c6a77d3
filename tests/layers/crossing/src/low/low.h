// Reaches up into the layer above: the check must name this include.
#pragma once

#include "high/high.h"
