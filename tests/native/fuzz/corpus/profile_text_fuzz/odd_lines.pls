3D
; c
  [ PlayList ]  
File1 = x 

[]
k=1
=a
=b
[unclosed
[x] ; y ]z
