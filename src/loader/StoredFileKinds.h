#pragma once
// Registers the element names of the picture and file fields of a record (TdbImageDataBase,
// TdbFileToDatabase) with the component loader. Safe to call more than once.
void RegisterStoredFileKinds();
