#include "app/window/undo_gated_canvas_view.h"
