// Reaching up in angle brackets, or through "..", is still reaching up.
#pragma once
#include <analysis/result.h>
#include "support/../analysis/result.h"
#include <vector>
