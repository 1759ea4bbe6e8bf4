#pragma once

// Opens and closes each common decoder once, so that the tables a decoder builds on its first
// opening in a process are ready before the first song is loaded. Any thread; costs a few ms.
void qvWarmCommonDecoders();
