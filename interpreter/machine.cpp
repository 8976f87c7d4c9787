#include "interpreter/machine.h"
