/* An "NDI runtime" that lacks most calls: the loader must refuse it. */
#include "tavo_ndi.h"

bool NDIlib_initialize(void) {
  return true;
}
void NDIlib_destroy(void) {}
const char* NDIlib_version(void) {
  return "partial 0";
}
NDIlib_find_instance_t NDIlib_find_create_v2(const NDIlib_find_create_t* settings) {
  (void)settings;
  return NULL;
}
