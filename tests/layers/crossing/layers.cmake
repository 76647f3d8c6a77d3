# Two layers for the layer check's own test: high builds on low, not the other way round.
set(TA_LAYER_FOLDERS low high)
set(TA_MAY_INCLUDE_low low)
set(TA_MAY_INCLUDE_high high low)
