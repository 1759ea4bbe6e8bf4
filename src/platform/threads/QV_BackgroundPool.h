#pragma once
// The threads for background work that may take long: folder scans, folder listings and the
// library's reading (a slow or hung network disk can hold one for seconds).
//
// Not Qt's global pool: Qt's painting splits large fills over the global pool and waits for
// them, so on a machine with one or two cores a scan holding every global thread would freeze
// the window until the scan ended.
class QThreadPool;

QThreadPool* qvBackgroundPool();
