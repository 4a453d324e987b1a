#pragma once
// The artwork of the icon stripe: one 64 x 64 icon per cell index.
#include <QImage>

constexpr int StripeCellCount = 272;

// Paints the icon of the index into a 64 x 64 transparent picture.
QImage StripeIcon(int index);
// The whole stripe: StripeCellCount cells side by side.
QImage StripePicture();
// Short English names of the cells that carry a meaning (empty for unused cells).
const char* StripeIconName(int index);
