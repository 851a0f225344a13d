#include "tests/help/help_fixture.h"
