#include "foreign/DefaultMappings.h"

void defaultMappingString(const char*, CharString& out) { out = ""; }
