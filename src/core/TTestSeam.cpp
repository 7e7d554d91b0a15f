#include "core/TTestSeam.h"

namespace qm {

constinit TTestSeam gTestSeam;

}  // namespace qm
