// The error a save completes with when the user chose not to write: nothing
// was written and no alert follows.
#pragma once

#include <exception>

inline constexpr long kVXMSaveCancelledCode = 3072;
std::exception_ptr vxm_save_cancellation();
bool vxm_is_save_cancellation(const std::exception_ptr& error);
