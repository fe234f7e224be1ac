#pragma once

#include <QtGlobal>

class CMMI_Item;
class QPaintDevice;
class QPainter;

// Drawing, printing and measuring form items and loading their bitmaps: each item's own, picked by the
// kind of its class. The items are the document's data and need no QtGui; the form screen, the
// property dialogs and the demo form draw them through this.
struct ItemDrawing
{
    // Draws the item on any painter; `background` is the form's background colour (0x00BBGGRR). Each
    // item paints its whole box, so nothing needs erasing first. Drawing clears needsRedraw, except for
    // a selected item, which keeps drawing.
    static void draw(CMMI_Item& item, QPainter& painter, quint32 background);
    // Prints the item with every coordinate multiplied by `scale`.
    static void print(CMMI_Item& item, QPainter& painter, int scale);
    // Sets right and bottom from the item's text, measured on the device (the screen when none).
    static void fitToContent(CMMI_Item& item, const QPaintDevice* device = nullptr);
    // Loads the bitmap files the item's fields name; one that cannot be loaded is left absent.
    static void reloadResources(CMMI_Item& item);
};
