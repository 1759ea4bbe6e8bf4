#pragma once
// Sorting track records by a sort list: the first pair decides, later pairs break its ties, and
// records equal under every pair keep their order (a stable sort). Numbers compare numerically,
// texts by the user's locale without regard to case and with digits compared as numbers
// ("Track 2" before "Track 10"); an absent value comes before any present one.
#include "library/record/QV_TrackRecord.h"
#include "settings/QV_SortDescriptor.h"

#include <QList>

void qvSortTracks(QList<QV_Track>& tracks, const QList<QV_SortDescriptor>& sortList);
