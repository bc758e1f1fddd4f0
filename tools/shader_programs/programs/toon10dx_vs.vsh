; toon10dx_vs: skinned outline over two bones of the palette in c0..c71.
vs.1.1
mul r0, v1.zyxw, c77.x      ; 3 x the bone bytes
mov a0.x, r0.x              ; bone 0
mul r1, v1.y, c[a0.x + 0]   ; R_k = w c[i0 + k] + (c77.y - w) c[i1 + k]
mul r2, v1.y, c[a0.x + 1]
mul r3, v1.y, c[a0.x + 2]
sub r4.x, c77.y, v1.y
mov a0.x, r0.z              ; bone 1
mad r1, r4.x, c[a0.x + 0], r1
mad r2, r4.x, c[a0.x + 1], r2
mad r3, r4.x, c[a0.x + 2], r3
mad r5.xyz, v2, c77.w, v0   ; P = v0 + c77.w N
mov r5.w, v0.w
dp4 r6.x, r5, r1
dp4 r6.y, r5, r2
dp4 r6.z, r5, r3
mul r7, r6.x, c72           ; clip = p'.x c72 + p'.y c73 + p'.z c74 + c75
mad r7, r6.y, c73, r7
mad r7, r6.z, c74, r7
add r7, r7, c75
mov oPos, r7
mad oFog.x, r7.w, c76.x, c76.y
mov oD0.xyz, c77.z
mov oD0.w, c77.y
