#include "common/sagittal_direction.h"

int32_t SagittalDirection(PointI closed, PointI open) {
    const int64_t dx = int64_t{open.x} - closed.x;
    const int64_t dy = int64_t{open.y} - closed.y; // frame y grows downwards
    // Falling towards -x (the chin moving to -x as it goes down): the back lies at -x.
    return (dx < 0 && dy > 0) || (dx > 0 && dy < 0) ? -1 : 1;
}
