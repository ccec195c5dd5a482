top=1
[playlist]
file1=a
FILE1=b
[PLAYLIST]
Title1=t
