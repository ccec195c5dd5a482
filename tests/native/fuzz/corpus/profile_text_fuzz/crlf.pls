’#„[playlist]
File1=a
Title1=Song
Length1=5
NumberOfEntries=1
Version=2
