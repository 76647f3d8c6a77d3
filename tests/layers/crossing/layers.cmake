# The layers of the check's own test: mid and side each build on low, high on all three; test
# support builds on low. Written as the build writes it (ta_write_layer_table).
set(TA_LAYER_FOLDERS low mid side high test_support)
set(TA_MAY_INCLUDE_low low)
set(TA_MAY_INCLUDE_mid mid low)
set(TA_MAY_INCLUDE_side side low)
set(TA_MAY_INCLUDE_high high mid side low)
set(TA_MAY_INCLUDE_test_support test_support low)
