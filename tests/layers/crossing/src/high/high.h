// Builds on every layer below it, in both ways of writing an include: the check must let them pass.
#pragma once

#include <mid/mid.h>

#include "low/low.h"
#include "side/side.h"
