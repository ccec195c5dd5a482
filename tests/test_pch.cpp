// The one source of tunari_test_pch: CMake builds a precompiled header only for a target
// with a source of its own.
#include <gtest/gtest.h>
