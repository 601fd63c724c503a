// What kind of number a value handed over as a QVariant (a menu item's
// represented value, a field of a link's dictionary) holds: a whole number
// of any integer type, or any number at all. Text that reads as a number is
// neither.
#pragma once

class QVariant;

bool vxmVariantIsWholeNumber(const QVariant& v);
bool vxmVariantIsNumber(const QVariant& v);
