// A support header that reaches up into the image layer: the checker must
// refuse it.
#pragma once
#include "image/image.h"
