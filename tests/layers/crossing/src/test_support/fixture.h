// Test support builds on low: the check must let this include pass.
#pragma once

#include "low/low.h"
