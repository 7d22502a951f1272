// Run settings shared by the driver, the XBM reader and the DEFB writer.
#ifndef FONTDEFB_H
#define FONTDEFB_H

extern int mode;    // 32: 8 bytes a character; 64: 6 bytes a pair of characters
extern int width;   // image width from the "_width" header line, 0 if absent
extern int height;  // image height from the "_height" header line, 0 if absent

#endif
