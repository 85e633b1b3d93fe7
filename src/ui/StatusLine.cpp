/*
 * Holds the single object whose said signal Say emits.
 */
#include "StatusLine.h"

CStatusLine& CStatusLine::Instance() {
    static CStatusLine line;
    return line;
}
