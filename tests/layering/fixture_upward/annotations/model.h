#pragma once
#include "image/image.h"
