// The instruction set may not know the annotation file, its sibling.
#pragma once
#include "annotations/model.h"
