// Builds on the layer below: the check must let this include pass.
#pragma once

#include "low/low.h"
