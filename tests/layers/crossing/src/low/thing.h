// A portable header beside low.h.
#pragma once
