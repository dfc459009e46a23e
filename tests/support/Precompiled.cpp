// Compiled only to make the test suite's precompiled header (marl_test_pch).
