#pragma once
// Store-app logos on their tile colour: a 16 px cell (dashboard) and a 44 px cell placed at
// (X+4, Y+3) (program lists). A logo that is missing falls back to its scale-100 and scale-200
// files, else only the coloured cell is drawn.
#include <QString>

class QPainter;

// Colour in the Windows order 0x00BBGGRR.
void DrawAppLogo16(QPainter& canvas, int x, int y, quint32 colour, const QString& logoFile);
void DrawAppLogo44(QPainter& canvas, int x, int y, quint32 colour, const QString& logoFile);
// The file drawn for LogoFile; empty when none exists.
QString AppLogo_ChooseFile(const QString& logoFile);
