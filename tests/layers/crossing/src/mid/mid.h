// Builds on low; side is a subsystem beside it that it does not build on: the check must let the
// first include pass and name the second.
#pragma once

#include <side/side.h>
#include "low/low.h"
