// WaitPictures: the screen saved as a picture at every key wait, where LONGDIV_PICTURES names a
// directory (DIR/screen-NNNN.png).
//
//   picturesWanted()    whether the key waits save pictures
//   saveWaitPicture()   at a key wait, once the surface is presented
#pragma once

// True when LONGDIV_PICTURES names a directory.
bool picturesWanted();

// Saves the surface as the next DIR/screen-NNNN.png. The directory is made if it is missing,
// and the numbers go on after the pictures already there, so that a second run adds to the
// first instead of overwriting it. A picture that cannot be saved is said once on standard
// error, and the run goes on without pictures, its status unchanged.
void saveWaitPicture();
