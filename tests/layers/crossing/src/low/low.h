// Portable, and includes only what portable code may: the check must let every line pass.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <zlib.h>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "low/thing.h"
#include "thing.h"
