// Gives a list back its own id when a settings page wrote the number 5 into the id column (column
// 5), as the bounce settings once did for the value 5. Such a list names the companion files of
// list 5 (or of no list) and leaves its own behind: files whose number no record of LISTS.CST
// holds. Ids are handed out in ascending order of the records and never change, so the id a
// written-over list had lies between the ids of the records around it; when exactly the left-behind
// files there can be its own, the list gets that id again, with a line in the log. When they
// cannot be told, nothing is changed and an error line in the log says so. A single list of id 5
// standing where 5 fits is taken for list 5 itself, whatever files a deleted list left around it,
// unless no file of list 5 is there.
//
// Callers may rely on: no file is moved, renamed or deleted; only the id column of a live list
// whose id is 5 is written; a file whose ids are in order and whose live lists hold no 5 is only
// read. Without a list of id 5 it reads the id column once and touches no other file.
#pragma once

namespace DataLayer {

class CSTable;

// `lists` is the open, writable lists table; the caller holds the store mutex.
void RepairWrittenOverListIds(CSTable& lists);

} // namespace DataLayer
